#include "plugin/PluginResources.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin/PluginParameterMap.h"

namespace pigmora {

namespace {
class Bytes {
public:
    Bytes& I16(std::int16_t v) { return Raw(&v, 2); }
    Bytes& I32(std::int32_t v) { return Raw(&v, 4); }
    Bytes& U8(std::uint8_t v) { return Raw(&v, 1); }
    Bytes& Code(const char* c) { return I32(KeyFromText(c)); }
    Bytes& Pascal(const std::string& s) {
        U8(std::uint8_t(s.size()));
        return Raw(s.data(), s.size());
    }
    Bytes& CString(const std::string& s) { return Raw(s.c_str(), s.size() + 1); }
    Bytes& Raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    std::vector<std::uint8_t> data;
};

void Property(Bytes& out, const char* key, const Bytes& value) {
    std::vector<std::uint8_t> padded = value.data;
    padded.resize((padded.size() + 3) & ~std::size_t(3), 0);
    out.Code("8BIM").Code(key).I32(0).I32(std::int32_t(padded.size()));
    out.Raw(padded.data(), padded.size());
}

std::vector<std::uint8_t> BuildPropertyList() {
    Bytes out;
    out.I16(1).I32(0).I32(12);
    Property(out, "kind", Bytes().Code("8BFM"));
    Property(out, "name", Bytes().Pascal("Pigmora 3..."));
    Property(out, "catg", Bytes().Pascal("Corvane"));
    Property(out, "vers", Bytes().I32(0x00040000));
    Property(out, "wx86", Bytes().CString("PigmoraEntryPoint"));
    Property(out, "nabo", Bytes().I32(1));
    Property(out, "hstm",
             Bytes().I32(0).Code("pg03").Code("p3bk").I16(16301).CString("Corvane Pigmora 3"));
    Property(out, "mode", Bytes().U8(0x10).U8(0).U8(0).U8(0));
    Property(out, "enbl", Bytes().CString("in( PSHOP_ImageMode, RGBMode, RGB48Mode )"));
    Bytes cases;
    for (int i = 0; i < 7; ++i)
        cases.U8(1).U8(1).U8(0x0A).U8(0);
    Property(out, "fici", cases);
    Property(out, "ms32", Bytes().I32(3000000).I32(3000000));
    Property(out, "flly", Bytes().I32(0x80));
    return out.data;
}

std::vector<std::uint8_t> BuildTerminology() {
    Bytes out;
    out.I16(1).U8(1).U8(0).I16(0).I16(0).I16(1);
    out.Pascal("Corvane").Pascal("Corvane Pigmora 3").Code("pg03").I16(1).I16(1).I16(1);
    out.Pascal("Pigmora 3 Filter").Pascal("").Code("pg03").Code("p3bk");
    out.Code("null").Pascal("").I16(0);
    out.Code("#ImR").Pascal("").I16(std::int16_t(0xB000));
    out.I16(4);
    const struct {
        const char *name, *key, *type;
    } params[4] = {{"Setting", "SEna", "TEXT"},
                   {"Category", "SEca", "TEXT"},
                   {"Modified", "SEmo", "bool"},
                   {"User Setting", "SEus", "bool"}};
    for (const auto& p : params)
        out.Pascal(p.name).Code(p.key).Code(p.type).Pascal("").I16(0);
    out.I16(0).I16(0).I16(0);
    return out.data;
}

// The language of a locale name such as "ja_JP.UTF-8": what comes before its territory,
// code set and modifier.
std::string LocaleLanguage(const char* locale) {
    const std::string name = locale;
    return name.substr(0, name.find_first_of("_.@"));
}
}  // namespace

const char* WaitDialogText() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* locale = std::getenv(variable);
        if (locale && *locale)
            return LocaleLanguage(locale) == "ja" ? kWaitDialogTextJapanese : kWaitDialogText;
    }
    return kWaitDialogText;
}

const std::vector<std::uint8_t>& PropertyList() {
    static const std::vector<std::uint8_t> bytes = BuildPropertyList();
    return bytes;
}

const std::vector<std::uint8_t>& Terminology() {
    static const std::vector<std::uint8_t> bytes = BuildTerminology();
    return bytes;
}

const std::vector<std::uint8_t>* ResourceBytes(const char* type, std::int16_t id) {
    if (!type || id != kResourceId)
        return nullptr;
    if (std::strcmp(type, "PIPL") == 0)
        return &PropertyList();
    if (std::strcmp(type, "AETE") == 0)
        return &Terminology();
    return nullptr;
}

}  // namespace pigmora
