#pragma once
// The heap settings a read benchmark runs under, chosen on its command line, so that one build
// measures a read with the C library's own settings (as any program of the platform runs it) and
// with freed memory kept for the next read:
//   --heap=default  the C library's own settings (the default);
//   --heap=keep     the top of the heap kept up to 512 MB and no block mapped on its own, so that
//                   a read writes again what the one before it freed (what the console set before
//                   its heap policy was made one);
//   --quiet=S       seconds of quiet before each read of the runs "after quiet" (10 unless given),
//                   after which what the console's policy gives back has gone (HandFreedHeapBack).
// The options it takes are removed from the arguments.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

struct HeapChoice {
    bool keep = false;
    double quietSeconds = 10.0;

    static HeapChoice& Chosen() {
        static HeapChoice choice;
        return choice;
    }
    // Reads the options out of `args` and sets the heap as they say.
    static void Apply(std::vector<char*>& args) {
        HeapChoice& c = Chosen();
        for (auto it = args.begin(); it != args.end();) {
            const std::string_view a(*it);
            if (a == "--heap=keep" || a == "--heap=default") {
                c.keep = a == "--heap=keep";
            } else if (a.starts_with("--quiet=")) {
                c.quietSeconds = std::atof(*it + 8);
            } else {
                ++it;
                continue;
            }
            it = args.erase(it);
        }
        if (c.keep && (mallopt(M_MMAP_MAX, 0) != 1 || mallopt(M_TRIM_THRESHOLD, 512 << 20) != 1))
            std::printf("the C library refused to keep freed memory\n");
        std::printf("heap: %s; quiet before a read after quiet: %.1f s\n",
                    c.keep ? "freed memory kept (512 MB, no own mappings)" : "the C library's own settings",
                    c.quietSeconds);
    }
};
