/*
 * Keeps a tree of keys with typed text values in memory and mirrors it in one text file. The
 * constructor loads the file; lookups then search keys_ in order and ignore case. A call that
 * changes something edits keys_ first and then rewrites the entire file through Save, so a false
 * result from a failed write still leaves the change in memory. The tree is a flat list of full
 * paths, in which Obtain makes sure that a key's ancestors have entries of their own.
 */
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/InvokingUser.h"
#include "platform/OwnerWrite.h"

namespace pigmora {

namespace {
// File format: a section per key, "[Software\Corvane\Pigmora 3]", its parts percent-encoded
// where they hold '%', ']' or control characters; then one line per value, "name=type:text",
// with backslash escapes in name and text. Types: sz, multi, dword, none.
QString EncodeKeyPart(const QString& part) {
    // '%' is encoded too, so that decoding is exact: "50%" is stored as "50%25". A line feed
    // becomes "%0A", which keeps the section header on one line.
    QString out;
    for (const QChar c : part) {
        if (c == '%' || c == ']' || c == '[' || c.unicode() < 0x20) {
            out += QString::asprintf("%%%02X", c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

QString DecodeKeyPath(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        // A '%' without two hex digits after it is kept as it stands, so "%zz" or a '%' at the end
        // survives.
        if (text[i] == '%' && i + 2 < text.size()) {
            const ushort code = text.mid(i + 1, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A name needs more escaping than a text: a bare '=' would end it, and a leading '[', ';' or '#'
// would make Load take the line for a header or comment. "a=b" is written as "a\=b".
QString Escape(const QString& text, bool name) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == QChar(0)) {
            out += "\\0";
        } else if (name && (c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#')))) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// Unescapes text up to an unescaped stop character (none when stop is 0); end receives the
// index after it, or -1 when it was not found.
QString Unescape(const QString& text, qsizetype start, QChar stop, qsizetype& end) {
    QString out;
    end = -1;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        // An escaped character other than n, r or 0 stands for itself, which undoes "\\" and "\=".
        // A lone backslash at the end is kept.
        if (c == '\\' && i + 1 < text.size()) {
            const QChar n = text[++i];
            out += n == 'n' ? QChar('\n') : n == 'r' ? QChar('\r') : n == '0' ? QChar(0) : n;
        } else if (!stop.isNull() && c == stop) {
            end = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return out;
}

const char* TypeTag(RegistryStore::Type type) {
    switch (type) {
        case RegistryStore::Type::String:
            return "sz";
        case RegistryStore::Type::List:
            return "multi";
        case RegistryStore::Type::Number:
            return "dword";
        case RegistryStore::Type::None:
            break;
    }
    return "none";
}

bool SamePath(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The part of child below parent ("" when child is not below it).
QString PartBelow(const QString& parent, const QString& child) {
    if (parent.isEmpty())
        return child;
    // The character after the parent must be a backslash with something behind it: below
    // "Software\A", "Software\A\B" gives "B", while "Software\AB" and the parent itself give "".
    if (child.size() <= parent.size() + 1 || child[parent.size()] != '\\' ||
        !SamePath(child.left(parent.size()), parent))
        return QString();
    return child.mid(parent.size() + 1);
}
}  // namespace

// Drops leading, trailing and doubled backslashes, so "\Software\\Corvane\" becomes
// "Software\Corvane". Stored paths have this form, which Find relies on when it compares.
QString NormalKeyPath(const QString& key) {
    return key.split('\\', Qt::SkipEmptyParts).join('\\');
}

RegistryStore::RegistryStore(QString filePath) : path_(std::move(filePath)) {
    Load();
}

// Empty when no configuration folder is known; a store with an empty path loads nothing and its
// Save returns false.
QString RegistryStore::UserStorePath() {
    const QString config = InvokingUser::Current().configHome;
    return config.isEmpty() ? QString() : config + "/Corvane/registry.ini";
}

QString RegistryStore::MachineStorePath() {
    QString root = qEnvironmentVariable("PIGMORA_MACHINE_REGISTRY");
    if (root.isEmpty())
        root = QStringLiteral("/etc/Corvane");
    return QDir::cleanPath(root) + "/registry.ini";
}

void RegistryStore::Load() {
    keys_.clear();
    QFile file(path_);
    if (path_.isEmpty() || !file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Set only when the file exists but cannot be opened, which tells that case from a store
        // that is merely missing and so empty.
        readable_ = false;
        return;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    Key* current = nullptr;
    for (const QString& line : lines) {
        if (line.isEmpty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const qsizetype close = line.lastIndexOf(']');
            const QString path =
                close > 0 ? NormalKeyPath(DecodeKeyPath(line.mid(1, close - 1))) : QString();
            // Obtain may add to keys_, so current is taken anew at each header. A header without a
            // usable path sets it to null, and the values below it are skipped until the next
            // header.
            current = path.isEmpty() ? nullptr : &Obtain(path);
            continue;
        }
        if (!current)
            continue;
        qsizetype end = -1;
        Value value;
        value.name = Unescape(line, 0, '=', end);
        if (end < 0)
            continue;
        const qsizetype colon = line.indexOf(':', end);
        if (colon < 0)
            continue;
        // The type lies between '=' and the first ':' after it; later colons belong to the text.
        // For "Size=dword:8", end is 5 and colon 10, which gives "dword".
        const QString tag = line.mid(end, colon - end);
        value.type = tag == "sz"      ? Type::String
                     : tag == "multi" ? Type::List
                     : tag == "dword" ? Type::Number
                                      : Type::None;
        value.text = Unescape(line, colon + 1, QChar(), end);
        // A number that does not fit 32 unsigned bits, such as 4294967296, keeps its text but
        // becomes None, so ValueNames and ReadText pass over it.
        if (value.type == Type::Number) {
            bool ok = false;
            value.text.toUInt(&ok);
            if (!ok)
                value.type = Type::None;
        }
        // When a name occurs twice in a key, the later line wins but takes the earlier one's
        // place.
        auto& values = current->values;
        const auto same = std::find_if(values.begin(), values.end(), [&](const Value& v) {
            return SameName(v.name, value.name);
        });
        if (same != values.end()) {
            *same = value;
        } else {
            values.push_back(value);
        }
    }
}

bool RegistryStore::Save() const {
    if (path_.isEmpty())
        return false;
    QString text;
    // Keys without values are written too, so an empty key still exists after the next load.
    for (const Key& key : keys_) {
        QStringList parts = key.path.split('\\');
        for (QString& part : parts)
            part = EncodeKeyPart(part);
        text += "[" + parts.join('\\') + "]\n";
        for (const Value& value : key.values)
            text += Escape(value.name, true) + "=" + TypeTag(value.type) + ":" +
                    Escape(value.text, false) + "\n";
        text += "\n";
    }
    // The user's store, changed by root, stays the user's (see OwnerWrite.h).
    return WriteFileAsOwner(path_, text.toUtf8());
}

// The pointer leads into keys_, so use it only until a key is added or erased. An empty path finds
// nothing, as Obtain stores none.
RegistryStore::Key* RegistryStore::Find(const QString& key) {
    const QString path = NormalKeyPath(key);
    for (Key& k : keys_)
        if (SamePath(k.path, path))
            return &k;
    return nullptr;
}

const RegistryStore::Key* RegistryStore::Find(const QString& key) const {
    // The other overload only searches, so the cast lets both share one search without changing
    // the store.
    return const_cast<RegistryStore*>(this)->Find(key);
}

// Adds each missing level from the top: "A\B\C" on an empty store adds "A", "A\B" and "A\B\C". A
// level already there in other case keeps its stored spelling.
RegistryStore::Key& RegistryStore::Obtain(const QString& key) {
    const QStringList parts = NormalKeyPath(key).split('\\', Qt::SkipEmptyParts);
    Key* found = nullptr;
    for (qsizetype n = 1; n <= parts.size(); ++n) {
        const QString path = parts.first(n).join('\\');
        found = Find(path);
        if (!found) {
            keys_.push_back(Key{path, {}});
            found = &keys_.back();
        }
    }
    // An empty path yields a blank key outside keys_, cleared on each such call; what is put in it
    // is never saved. CreateKey and WriteValue therefore refuse empty paths first.
    if (!found) {
        static Key none;
        none = Key{};
        return none;
    }
    return *found;
}

bool RegistryStore::KeyExists(const QString& key) const {
    return Find(key) != nullptr;
}

QStringList RegistryStore::ValueNames(const QString& key) const {
    QStringList names;
    if (const Key* k = Find(key)) {
        for (const Value& v : k->values)
            if (v.type != Type::None)
                names << v.name;
    }
    return names;
}

QStringList RegistryStore::SubkeyNames(const QString& key) const {
    const QString parent = NormalKeyPath(key);
    QStringList names;
    if (!parent.isEmpty() && !Find(parent))
        return names;
    // An empty parent lists the top-level keys. Deeper paths are left out by their backslash; the
    // level between has its own entry.
    for (const Key& k : keys_) {
        const QString below = PartBelow(parent, k.path);
        if (!below.isEmpty() && !below.contains('\\'))
            names << below;
    }
    return names;
}

std::optional<RegistryStore::Value> RegistryStore::Read(const QString& key,
                                                        const QString& name) const {
    if (const Key* k = Find(key)) {
        for (const Value& v : k->values)
            if (SameName(v.name, name))
                return v;
    }
    return std::nullopt;
}

// A missing value, one of type None and an empty text all read as empty here; Read tells them
// apart.
QString RegistryStore::ReadText(const QString& key, const QString& name) const {
    const auto value = Read(key, name);
    return value && value->type != Type::None ? value->text : QString();
}

bool RegistryStore::CreateKey(const QString& key) {
    if (NormalKeyPath(key).isEmpty())
        return false;
    Obtain(key);
    return Save();
}

bool RegistryStore::WriteValue(const QString& key, const Value& value) {
    if (NormalKeyPath(key).isEmpty())
        return false;
    auto& values = Obtain(key).values;
    const auto same = std::find_if(values.begin(), values.end(),
                                   [&](const Value& v) { return SameName(v.name, value.name); });
    // The entire value is replaced, so its type and the spelling of its name change along with the
    // text.
    if (same != values.end()) {
        *same = value;
    } else {
        values.push_back(value);
    }
    return Save();
}

bool RegistryStore::WriteString(const QString& key, const QString& name, const QString& text) {
    return WriteValue(key, Value{name, Type::String, text});
}

// Items are joined by NUL, which Escape writes as "\0". An empty list and a list of one empty item
// are stored alike.
bool RegistryStore::WriteList(const QString& key, const QString& name, const QStringList& items) {
    return WriteValue(key, Value{name, Type::List, items.join(QChar(0))});
}

bool RegistryStore::WriteNumber(const QString& key, const QString& name, quint32 number) {
    return WriteValue(key, Value{name, Type::Number, QString::number(number)});
}

bool RegistryStore::DeleteValue(const QString& key, const QString& name) {
    Key* k = Find(key);
    if (!k)
        return false;
    const auto erased =
        std::erase_if(k->values, [&](const Value& v) { return SameName(v.name, name); });
    // When nothing matched, the file is not rewritten and the result is false.
    return erased > 0 && Save();
}

bool RegistryStore::DeleteKeyTree(const QString& parent, const QString& subkey) {
    Key* p = Find(parent);
    if (!p)
        return false;
    // Copied because p points into keys_, which the erasing below rearranges.
    const QString path = p->path;
    // Without a subkey the parent stays, but loses its values and all keys below it.
    if (NormalKeyPath(subkey).isEmpty()) {
        p->values.clear();
        std::erase_if(keys_, [&](const Key& k) { return !PartBelow(path, k.path).isEmpty(); });
        return Save();
    }
    const QString top = path + "\\" + NormalKeyPath(subkey);
    if (!Find(top))
        return false;
    // Deleting "Software\A" takes "Software\A\B" along but leaves "Software\AB", since PartBelow
    // asks for a backslash after the parent.
    std::erase_if(keys_, [&](const Key& k) {
        return SamePath(k.path, top) || !PartBelow(top, k.path).isEmpty();
    });
    return Save();
}

}  // namespace pigmora
