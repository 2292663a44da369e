#pragma once
// Base of encodings that are not one of the Unicode forms or ASCII: the table
// encodings (GSimpleEncoding) and the platform code-page encodings.
#include "text/GEncoding.h"

class GCustomEncoding : public GEncoding {
 protected:
  GCustomEncoding() = default;
};
