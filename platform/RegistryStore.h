// A small hierarchical store of named, typed values kept in one INI file, with the key paths
// and value names the product's records use ("Software\Corvane\Pigmora 3\installation").
// Keys are separated by backslashes and found whatever their case; names keep the case they
// were written with. Two stores exist:
//   the user store     $XDG_CONFIG_HOME/Corvane/registry.ini (~/.config without it; under sudo
//                      the home of SUDO_UID's user)
//   the machine store  $PIGMORA_MACHINE_REGISTRY/registry.ini (/etc/Corvane without it)
// Every change is written at once, through a temporary file that replaces the old one, so a
// failed write leaves the previous contents whole; root writes a store under someone else's
// folder as its owner (OwnerWrite.h). Not thread-safe; one writer at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pigmora {

class RegistryStore {
public:
    // None: a value of no type; it is kept, but enumeration skips it and reading gives "".
    enum class Type { None, String, List, Number };
    struct Value {
        QString name;
        Type type = Type::None;
        QString text;  // a list holds its items separated by '\0'
    };

    // Reads the file now; a missing or unreadable file gives an empty store.
    explicit RegistryStore(QString filePath);

    static QString UserStorePath();
    static QString MachineStorePath();
    static RegistryStore OpenUser() { return RegistryStore(UserStorePath()); }
    static RegistryStore OpenMachine() { return RegistryStore(MachineStorePath()); }

    const QString& FilePath() const { return path_; }
    // False when the file could not be parsed or read although it exists.
    bool IsReadable() const { return readable_; }

    bool KeyExists(const QString& key) const;
    // Names of the typed values, in the order they were first written.
    QStringList ValueNames(const QString& key) const;
    // Names of the direct subkeys, in the order they were first created.
    QStringList SubkeyNames(const QString& key) const;
    std::optional<Value> Read(const QString& key, const QString& name) const;
    // A string as it stands, a list with its inner '\0' separators, a number in decimal; ""
    // for a value without type or a missing one.
    QString ReadText(const QString& key, const QString& name) const;

    // Each creates the key (and its parents) when missing; false when the file was not written.
    bool CreateKey(const QString& key);
    bool WriteString(const QString& key, const QString& name, const QString& text);
    bool WriteList(const QString& key, const QString& name, const QStringList& items);
    bool WriteNumber(const QString& key, const QString& name, quint32 number);
    bool WriteValue(const QString& key, const Value& value);
    // False when there was no such value or the file was not written.
    bool DeleteValue(const QString& key, const QString& name);
    // Deletes the subkey of parent with everything below it; with an empty subkey name, every
    // value and subkey of parent itself, keeping parent. False when parent (or the subkey) is
    // missing or the file was not written.
    bool DeleteKeyTree(const QString& parent, const QString& subkey);

private:
    struct Key {
        QString path;
        std::vector<Value> values;
    };
    Key* Find(const QString& key);
    const Key* Find(const QString& key) const;
    Key& Obtain(const QString& key);
    void Load();
    bool Save() const;

    QString path_;
    bool readable_ = true;
    std::vector<Key> keys_;  // every key that was created, parents before children
};

// The key path with its separators normalised: no empty parts, no leading or trailing
// backslash.
QString NormalKeyPath(const QString& key);

}  // namespace pigmora
