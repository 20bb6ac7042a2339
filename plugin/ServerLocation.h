// Where the plug-in finds PigmoraStudio, without Qt: the link "Corvane Pigmora 3.lnk" in the
// library's folder when it can be opened for reading, else the value "ServerPath" of key
// Software\Corvane\Pigmora 3 in the machine store ($PIGMORA_MACHINE_REGISTRY/registry.ini,
// /etc/Corvane without it; the INI form of platform/RegistryStore). Empty when neither.
#pragma once

#include <string>

namespace pigmora {

inline constexpr const char* kServerShortcutName = "Corvane Pigmora 3.lnk";

std::string FindServerPath(const std::string& libraryFolder);
// The text of a string value in an INI store file; empty when missing or of another type.
std::string ReadMachineStoreString(const std::string& file, const std::string& key,
                                   const std::string& valueName);

}  // namespace pigmora
