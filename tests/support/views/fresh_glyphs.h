#pragma once

namespace zv::test {

/// Lets go of every font engine that Qt has made, and with them every glyph that they have drawn.
///
/// Text larger than the glyph cache serves is filled from the font's outlines, which FreeType reads from the face
/// that all sizes of one typeface share. Qt leaves on that face the sub-pixel offset of the last glyph that it drew
/// for the cache, and FreeType adds it to the outlines read next; so what was drawn before, in the same program,
/// moves the edges of a large text by one step of grey. Pictures that are compared byte for byte start from here,
/// so that each is the same whatever the program drew before it.
void forgetDrawnGlyphs();

} // namespace zv::test
