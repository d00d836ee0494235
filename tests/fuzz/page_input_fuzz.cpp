// tintaria-page's reader of a family's pictures on arbitrary bytes: the format
// told by its first bytes, the size checked from the header, decoded from
// memory by OpenCV (PNG, JPEG, WebP, BMP, TIFF) or librsvg (SVG), turned
// upright and put on white. A refusal says why and leaves no picture; a
// picture accepted is 8-bit BGR within the size limits, and the working square
// made of it, as a photo and as a drawing, is the working size.
#include "fuzz_target.h"

#include "tools/page/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoders' limits are read once, before their first decode; their warnings stay on.
    static const bool prepared = (preparePageDecoders(false), true);
    (void)prepared;
    PageDecoded decoded;
    std::string why;
    if (!decodePagePicture(data, size, &decoded, &why)) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(decoded.image.empty());
        return 0;
    }
    FUZZ_CHECK(decoded.image.type() == CV_8UC3 && !decoded.image.empty());
    FUZZ_CHECK(decoded.image.cols <= kPageMaxSide && decoded.image.rows <= kPageMaxSide);
    FUZZ_CHECK((long long)decoded.image.cols * decoded.image.rows <= kPageMaxPixels);
    FUZZ_CHECK(decoded.vector || std::min(decoded.sourceWidth, decoded.sourceHeight) >= kPageMinSide);
    for (PageKind kind : {guessPageKind(decoded), PAGE_PHOTO, PAGE_DRAWING}) {
        PagePicture picture = squarePagePicture(decoded, kind);
        FUZZ_CHECK(picture.square.type() == CV_8UC3 && picture.exact.type() == CV_8UC3);
        FUZZ_CHECK(picture.square.cols == kPageWorkSize && picture.square.rows == kPageWorkSize);
        FUZZ_CHECK(picture.exact.cols == kPageWorkSize && picture.exact.rows == kPageWorkSize);
    }
    return 0;
}
