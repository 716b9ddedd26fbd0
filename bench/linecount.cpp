// The yardstick of the end-to-end benchmark: reads a file in the compiler's block size
// and counts its lines with memchr, the least any line-by-line reader must do.
#include "store/FileIo.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarn-linecount FILE\n");
        return 2;
    }
    try {
        const quarn::TInputFile file(argv[1]);
        std::vector<char> block(1 << 20);
        unsigned long long lines = 0;
        while (const uint64_t got =
                   quarn::ReadSome(file.Descriptor(), block.data(), block.size(), file.Path())) {
            const char* p = block.data();
            const char* end = p + got;
            while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) !=
                   nullptr) {
                ++lines;
                ++p;
            }
        }
        std::printf("%llu\n", lines);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarn-linecount: %s\n", e.what());
        return 1;
    }
}
