#pragma once
// The picture helpers the openings share.

enum class AfterRetrace { No, Yes };

// All 256 DAC entries take the picture's colours through the BIOS.
void setPictureDac();
// The 64000 bytes of picturePixels to frameMemory, lowest first; with AfterRetrace::Yes
// the copy starts at the beginning of a vertical retrace.
void copyPicture(AfterRetrace afterRetrace);
