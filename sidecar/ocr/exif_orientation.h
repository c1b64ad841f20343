#pragma once
// The orientation a camera records in a JPEG's EXIF block: how the stored
// pixels must be turned or mirrored to show the picture as it was taken. A
// phone stores a portrait photo sideways with tag 6 and leaves the turn to the viewer.
#include <string_view>

namespace kestrova::sidecar {

// The EXIF orientation (1 to 8) of the JPEG whose first bytes are `head`;
// 1, upright as stored, when the file carries none or an unreadable one.
int jpeg_exif_orientation(std::string_view head);

}  // namespace kestrova::sidecar
