#include "authoring/quantise.h"

#include <libimagequant.h>

#include <memory>
#include <stdexcept>

namespace authoring {

namespace {

struct LiqFree {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
    void operator()(liq_image* i) const { liq_image_destroy(i); }
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

}  // namespace

QuantisedImage quantise(const RgbImage& image, unsigned colours, bool dither) {
    QuantisedImage out;
    const size_t count = image.pixels.size();
    out.pixels.assign(count, 0);
    if (colours < 2 || count == 0) {
        // libimagequant wants two colours at least; one colour is the mean.
        unsigned long sum[3] = {0, 0, 0};
        for (const Rgb8& p : image.pixels) {
            sum[0] += p.red;
            sum[1] += p.green;
            sum[2] += p.blue;
        }
        const unsigned long n = count ? count : 1;
        out.palette.push_back({uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)});
        return out;
    }
    std::vector<liq_color> rgba(count);
    for (size_t i = 0; i < count; ++i)
        rgba[i] = {image.pixels[i].red, image.pixels[i].green, image.pixels[i].blue, 255};
    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    if (!attr) throw std::runtime_error("libimagequant: cannot set up");
    liq_set_max_colors(attr.get(), static_cast<int>(colours > 256 ? 256 : colours));
    // The DAC keeps the top 6 bits of each component.
    liq_set_min_posterization(attr.get(), 2);
    liq_set_speed(attr.get(), 8);
    std::unique_ptr<liq_image, LiqFree> liqImage(liq_image_create_rgba(
        attr.get(), rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0));
    if (!liqImage) throw std::runtime_error("libimagequant: cannot take the picture");
    liq_result* raw = nullptr;
    if (liq_image_quantize(liqImage.get(), attr.get(), &raw) != LIQ_OK)
        throw std::runtime_error("libimagequant: cannot quantise the picture");
    std::unique_ptr<liq_result, LiqFree> result(raw);
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    if (liq_write_remapped_image(result.get(), liqImage.get(), out.pixels.data(), count) != LIQ_OK)
        throw std::runtime_error("libimagequant: cannot map the picture");
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count; ++i)
        out.palette.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    return out;
}

}  // namespace authoring
