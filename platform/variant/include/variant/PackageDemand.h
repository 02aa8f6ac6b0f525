#pragma once
// The package lists a program has not loaded yet, loaded the first time something asks for what
// they register. The console reads its ini at start and loads its lists ("Packages", then
// "Runners", then "Plugins") once its main window is up; a registry that is asked before then
// (a runner for a document, a form class, the script engine) calls EnsurePackagesLoaded first,
// so that it answers as if the lists had been loaded at start.
//
// Lists load as a whole and in their order: asking for the runners loads the pending
// "Packages" first, asking for the plug-ins loads all three. Main thread only: asked from
// another thread, or while a list is loading (a package that registers asks its registries
// too), EnsurePackagesLoaded does nothing.

#include <functional>

enum TPackageListKind { plkPackages = 0, plkRunners = 1, plkPlugins = 2 };

// Loads the pending lists up to and including the one given, in order; it is called at most
// once at a time.
using TPendingPackagesLoader = std::function<void(TPackageListKind last)>;

// The loader of the program's pending lists; nullptr: none (registries answer with what is
// registered). The owner of the lists sets it while they may be pending and clears it before
// it unloads them, so that nothing is loaded at shut-down.
void SetPendingPackagesLoader(TPendingPackagesLoader loader);
void EnsurePackagesLoaded(TPackageListKind last);
