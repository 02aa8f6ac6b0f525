// A shared library that is no package: it has no register entry.

extern "C" __attribute__((visibility("default"))) int VornaTestPlainFunction() {
    return 42;
}
