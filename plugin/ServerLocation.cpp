#include "plugin/ServerLocation.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace pigmora {

namespace {
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Key paths compare without case and without empty parts, as the store keeps them.
std::string NormalKey(const std::string& key) {
    std::string out, part;
    auto flush = [&] {
        if (!part.empty())
            out += (out.empty() ? "" : "\\") + part;
        part.clear();
    };
    for (const char c : key) {
        if (c == '\\')
            flush();
        else
            part += c;
    }
    flush();
    return Lower(out);
}

std::string DecodePercent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Unescape(const std::string& text, std::size_t start, char stop, std::size_t& end) {
    std::string out;
    end = std::string::npos;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char n = text[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == '0' ? '\0' : n;
        } else if (stop && c == stop) {
            end = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return out;
}
}  // namespace

std::string ReadMachineStoreString(const std::string& file, const std::string& key,
                                   const std::string& valueName) {
    std::ifstream in(file);
    if (!in)
        return {};
    const std::string wanted = NormalKey(key);
    const std::string wantedName = Lower(valueName);
    bool inKey = false;
    std::string found;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const std::size_t close = line.rfind(']');
            inKey = close != std::string::npos && close > 0 &&
                    NormalKey(DecodePercent(line.substr(1, close - 1))) == wanted;
            continue;
        }
        if (!inKey)
            continue;
        std::size_t end = 0;
        const std::string name = Unescape(line, 0, '=', end);
        if (end == std::string::npos || Lower(name) != wantedName)
            continue;
        const std::size_t colon = line.find(':', end);
        if (colon == std::string::npos)
            continue;
        // A later line of the same name replaces an earlier one, as in the store.
        found = line.substr(end, colon - end) == "sz" ? Unescape(line, colon + 1, 0, end) : "";
    }
    return found;
}

std::string FindServerPath(const std::string& libraryFolder) {
    if (!libraryFolder.empty()) {
        const std::string shortcut = libraryFolder + "/" + kServerShortcutName;
        if (::access(shortcut.c_str(), R_OK) == 0)
            return shortcut;
    }
    const char* root = std::getenv("PIGMORA_MACHINE_REGISTRY");
    const std::string folder = root && *root ? std::string(root) : std::string("/etc/Corvane");
    return ReadMachineStoreString(folder + "/registry.ini", "Software\\Corvane\\Pigmora 3",
                                  "ServerPath");
}

}  // namespace pigmora
