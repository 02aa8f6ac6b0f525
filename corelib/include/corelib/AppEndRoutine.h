#pragma once
// A routine that runs when the application object ends, or when the library that holds it is
// unloaded first, whichever comes first. Qt keeps a post routine as a bare function pointer:
// one left behind by a library that a package pulled in and took out again crashes the
// application's destructor. Declare the owner as a static of the library that holds the routine.
//
//   void CloseAll();
//   TAppEndRoutine CloseAllAtEnd(CloseAll);
//   ... CloseAllAtEnd.Register();   // once the application object exists; later calls do nothing
class TAppEndRoutine {
public:
    using TRoutine = void (*)();

    explicit TAppEndRoutine(TRoutine routine);
    ~TAppEndRoutine();
    TAppEndRoutine(const TAppEndRoutine&) = delete;
    TAppEndRoutine& operator=(const TAppEndRoutine&) = delete;

    // Adds the routine to the application's post routines. Without an application object it does
    // nothing and returns false.
    bool Register();

private:
    TRoutine Routine;
    bool Registered = false;
};
