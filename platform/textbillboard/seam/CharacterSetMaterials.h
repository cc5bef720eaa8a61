// The text library's material switch, for the tests and fuzzers only: not installed.
#pragma once

#include <textbillboard/Export.h>

// While off, CCharacterSet::CreateCharacterBillboard makes no material, as a text library that leaves its
// materials to the application would; the sets still name theirs. On at first.
TARN_TEXTBILLBOARD_EXPORT void setCharacterSetsMakeMaterials(bool on);
