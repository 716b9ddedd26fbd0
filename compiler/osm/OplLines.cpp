#include "OplLines.h"

#include "store/FileIo.h"

#include <osmium/io/detail/opl_parser_functions.hpp>
#include <osmium/memory/buffer.hpp>

#include <exception>
#include <string_view>
#include <vector>

namespace quarn {

namespace {

constexpr size_t BlockBytes = 1 << 20;

// libosmium's message without the place it appends, which counts from 0 and counts only
// the lines it parsed.
std::string ReasonOf(const osmium::opl_error& error) {
    std::string message = error.msg;
    const size_t place = message.rfind(" on line ");
    if (place != std::string::npos)
        message.resize(place);
    return message;
}

} // namespace

std::optional<std::string> FirstOplError(const std::string& path) {
    const TInputFile file(path);
    osmium::memory::Buffer scratch{1 << 16, osmium::memory::Buffer::auto_grow::yes};
    std::string line;
    std::vector<char> block(BlockBytes);
    uint64_t offset = 0;
    uint64_t lineNumber = 1;
    // One line of the file: libosmium parses each part between '\n' and '\r' that is not
    // empty, so a line with a lone CR inside is two lines to it.
    const auto check = [&]() -> std::optional<std::string> {
        size_t from = 0;
        while (from <= line.size()) {
            const size_t end = std::min(line.find('\r', from), line.size());
            const std::string part = line.substr(from, end - from);
            if (!part.empty()) {
                scratch.clear();
                try {
                    osmium::io::detail::opl_parse_line(0, part.c_str(), scratch);
                } catch (const osmium::opl_error& e) {
                    const size_t column = from + (e.data ? size_t(e.data - part.c_str()) : 0) + 1;
                    return ReasonOf(e) + " on line " + std::to_string(lineNumber) + " column " +
                           std::to_string(column);
                } catch (const std::exception& e) {
                    // A coordinate of the wrong form, and whatever else names no column.
                    return std::string("OPL error: ") + e.what() + " on line " +
                           std::to_string(lineNumber);
                }
            }
            from = end + 1;
        }
        return std::nullopt;
    };
    for (;;) {
        const uint64_t got = ReadAt(file.Descriptor(), block.data(), block.size(), offset, path);
        if (got == 0)
            break;
        offset += got;
        std::string_view rest(block.data(), got);
        for (size_t newline; (newline = rest.find('\n')) != std::string_view::npos;) {
            line.append(rest.substr(0, newline));
            if (auto failure = check())
                return failure;
            line.clear();
            ++lineNumber;
            rest.remove_prefix(newline + 1);
        }
        line.append(rest);
    }
    if (!line.empty())
        return check();
    return std::nullopt;
}

} // namespace quarn
