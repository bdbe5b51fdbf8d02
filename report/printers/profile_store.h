// Where printer profiles are kept: Brevant/Tessmark-printers.conf beside the program's settings
// file (INI, mode 0600 like it). A file of its own because the report component, which prints
// with the profiles, knows nothing of the program's settings layer; and a profile's address can
// say more about the mill's network than a user of the same machine needs to read.
#pragma once

#include "profile.h"

#include <vector>

namespace tessreport::printers {

// ~/.config/Brevant/Tessmark-printers.conf (XDG_CONFIG_HOME is honoured).
QString profilesFilePath();

// Every profile of the file, in its order; none when there is no file. A value that does not
// read is named in its profile's `unreadable` (so the profile is refused where it is used: its
// problems() say which key) and in *error; the rest still loads.
std::vector<PrinterProfile> loadProfiles(const QString& path = profilesFilePath(),
                                         QString* error = nullptr);
// Replaces the file's profiles; the file is 0600 before anything is written into it. False
// with *error when two profiles share a name or the file cannot be written.
bool saveProfiles(const std::vector<PrinterProfile>& profiles,
                  const QString& path = profilesFilePath(), QString* error = nullptr);

const PrinterProfile* findProfile(const std::vector<PrinterProfile>& profiles, const QString& name);

} // namespace tessreport::printers
