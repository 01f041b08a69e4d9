#pragma once

struct TagEncParamExt;

namespace zv {

/// What the camera's H.264 encoder changes in the settings that WebRTC gives OpenH264: only work of the encoder's
/// own that a live call does not need, never the size, rate, bit rate, profile or slices. Called on WebRTC's
/// encoder thread, as each encoder starts; every OpenH264 encoder of a program linked with this module gets it.
void tuneH264Encoder(TagEncParamExt& settings);

} // namespace zv
