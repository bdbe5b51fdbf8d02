// Objects on the clipboard: a template of their own (label, the parameters their fields
// name, the objects) under a MIME type of ours, so paste works between designer windows and
// even between processes. The same text goes out as plain text for the curious.
#pragma once

#include "core/model.h"

#include <memory>
#include <optional>

class QMimeData;

namespace tessreport::clipboard {

inline constexpr const char* kMimeType = "application/x-tessmark-report-objects";

std::unique_ptr<QMimeData> pack(const Template& source, const std::vector<int>& indexes);
// Whether the data offers our objects. Only the formats are looked at: reading the data of
// another program's clipboard is a round trip to it, too slow for every clipboard change.
bool holdsObjects(const QMimeData* data);
// The template carried by the data, or nothing when it carries none we can read.
std::optional<Template> unpack(const QMimeData* data);

// Appends the clipboard's objects to `target`, adding parameters it lacks. Pasted objects
// that would land exactly on an object of the same name are shifted by `offset` mm until
// they don't, so repeated pastes fan out. Returns the new objects' indexes.
std::vector<int> pasteInto(Template& target, const Template& clip, double offset = 2.0);

} // namespace tessreport::clipboard
