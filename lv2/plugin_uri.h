// The plug-in's LV2 identity. Hosts store these URIs in their sessions, so
// they never change. Kalve Murdo owns no domain that could carry an http
// URI for good; a URN in the vendor's own name needs none.
#pragma once

namespace kzulv2 {

constexpr const char* kPluginUri = "urn:kalve-murdo:tovi-kelst";
// A factory preset's URI is this prefix and the preset's name in lower case
// with blanks as hyphens: "Tovi Dub Out" is ...:preset:tovi-dub-out.
constexpr const char* kPresetUriPrefix = "urn:kalve-murdo:tovi-kelst:preset:";

}  // namespace kzulv2
