// Compiles a window layout from its text form into the binary component
// stream that the program embeds and reads at run time.
//
//     layout_compiler INPUT.layout OUTPUT.bin [--root DIR]
//
// The text form, one item a line, children indented below their parent:
//
//     # comment
//     TClassName ObjectName                 an object
//         Name = -1447                      integer (int8 or int16, the smallest that fits)
//         Name = "text"                     string
//         Name = SomeMethod                 identifier
//         Name = picture TClass "file.png"  picture data read from a file
//
// An object's properties come before its children. Files are found relative
// to --root (default: the working directory).

#include "tools/read_file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct CompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Object {
    std::string class_name;
    std::string name;
    std::vector<std::uint8_t> properties;  // encoded entries, in order
    std::vector<std::unique_ptr<Object>> children;
};

void put_short_string(std::vector<std::uint8_t>& out, std::string const& text)
{
    if (text.size() > 255)
        throw CompileError("\"" + text.substr(0, 20) + "...\" is longer than 255 bytes");
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> read_file(std::filesystem::path const& path)
{
    auto bytes = read_whole_file(path);
    if (!bytes)
        throw CompileError("cannot open " + path.string());
    return std::move(*bytes);
}

// Splits the text after "=" into tokens: bare words, integers and quoted
// strings (with \" and \\ escapes). Quoted tokens keep a leading '"'.
std::vector<std::string> tokenize(std::string const& text)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::string token;
        if (text[i] == '"') {
            token = "\"";
            for (++i;; ++i) {
                if (i >= text.size())
                    throw CompileError("unterminated string");
                if (text[i] == '"')
                    break;
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                token += text[i];
            }
            ++i;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '"')
                token += text[i++];
        }
        tokens.push_back(token);
    }
    return tokens;
}

bool is_identifier(std::string const& word)
{
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_'))
        return false;
    for (unsigned char c : word)
        if (!std::isalnum(c) && c != '_' && c != '.')
            return false;
    return true;
}

bool is_quoted(std::string const& token) { return !token.empty() && token[0] == '"'; }

void encode_integer(std::vector<std::uint8_t>& out, std::string const& token)
{
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(token, &used);
    } catch (std::exception const&) {
        used = 0;
    }
    if (used != token.size())
        throw CompileError("bad integer " + token);
    if (value >= -128 && value <= 127) {
        out.push_back(2);
        out.push_back(static_cast<std::uint8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        out.push_back(3);
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    } else {
        throw CompileError("integer " + token + " does not fit 16 bits");
    }
}

// Encodes "Name = value" as a property entry.
std::vector<std::uint8_t> encode_property(std::string const& name, std::string const& value_text,
    std::filesystem::path const& root)
{
    if (!is_identifier(name))
        throw CompileError("bad property name " + name);
    std::vector<std::uint8_t> out;
    put_short_string(out, name);
    auto tokens = tokenize(value_text);
    if (tokens.size() == 1 && is_quoted(tokens[0])) {
        out.push_back(6);
        put_short_string(out, tokens[0].substr(1));
    } else if (tokens.size() == 1 && is_identifier(tokens[0])) {
        out.push_back(7);
        put_short_string(out, tokens[0]);
    } else if (tokens.size() == 1) {
        encode_integer(out, tokens[0]);
    } else if (tokens.size() == 3 && tokens[0] == "picture" && is_identifier(tokens[1]) && is_quoted(tokens[2])) {
        // Picture data: the picture class that decodes it, then the file
        // with its 32-bit byte count in front.
        auto file = read_file(root / tokens[2].substr(1));
        std::vector<std::uint8_t> data;
        put_short_string(data, tokens[1]);
        put_u32(data, static_cast<std::uint32_t>(file.size()));
        data.insert(data.end(), file.begin(), file.end());
        out.push_back(10);
        put_u32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    } else {
        throw CompileError("bad value for " + name);
    }
    return out;
}

std::unique_ptr<Object> parse(std::istream& input, std::filesystem::path const& root)
{
    std::unique_ptr<Object> top;
    struct Open {
        std::size_t indent;
        Object* object;
    };
    std::vector<Open> open;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        try {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::size_t const indent = line.find_first_not_of(' ');
            if (indent == std::string::npos || line[indent] == '#')
                continue;
            if (line[indent] == '\t')
                throw CompileError("indent with spaces, not tabs");
            while (!open.empty() && open.back().indent >= indent)
                open.pop_back();

            std::string const content = line.substr(indent);
            std::size_t const equals = content.find('=');
            if (equals != std::string::npos) {
                if (open.empty())
                    throw CompileError("property outside of an object");
                Object& owner = *open.back().object;
                if (!owner.children.empty())
                    throw CompileError("properties must come before child objects");
                std::string name = content.substr(0, equals);
                name.erase(name.find_last_not_of(' ') + 1);
                auto entry = encode_property(name, content.substr(equals + 1), root);
                owner.properties.insert(owner.properties.end(), entry.begin(), entry.end());
                continue;
            }

            auto words = tokenize(content);
            if (words.size() != 2 || !is_identifier(words[0]) || !is_identifier(words[1]))
                throw CompileError("expected \"ClassName ObjectName\" or \"Property = value\"");
            auto object = std::make_unique<Object>();
            object->class_name = words[0];
            object->name = words[1];
            Object* raw = object.get();
            if (!open.empty())
                open.back().object->children.push_back(std::move(object));
            else if (!top)
                top = std::move(object);
            else
                throw CompileError("a layout has one top object");
            open.push_back({ indent, raw });
        } catch (CompileError const& error) {
            throw CompileError("line " + std::to_string(number) + ": " + error.what());
        }
    }
    if (!top)
        throw CompileError("no object");
    return top;
}

void write_object(std::vector<std::uint8_t>& out, Object const& object)
{
    put_short_string(out, object.class_name);
    put_short_string(out, object.name);
    out.insert(out.end(), object.properties.begin(), object.properties.end());
    out.push_back(0);
    for (auto const& child : object.children)
        write_object(out, *child);
    out.push_back(0);
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path root = ".";
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else
            paths.push_back(arg);
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: %s INPUT.layout OUTPUT.bin [--root DIR]\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream input(paths[0]);
        if (!input)
            throw CompileError("cannot open");
        auto top = parse(input, root);
        std::vector<std::uint8_t> out { 'T', 'P', 'F', '0' };
        write_object(out, *top);
        std::ofstream output(paths[1], std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<char const*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!output.flush())
            throw CompileError("cannot write " + paths[1]);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s: %s\n", paths[0].c_str(), error.what());
        std::error_code ignored;
        std::filesystem::remove(paths[1], ignored);
        return 1;
    }
    return 0;
}
