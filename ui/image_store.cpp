#include "ui/image_store.h"

#include <set>

#include "ui/png_image.h"
#include "ui/window_description.h"

namespace ui {

namespace {

std::string_view ResourceImage(const std::string& name) { return LoadResourceBytes(name.c_str()); }

}  // namespace

ImageStore::ImageStore(Source source) : source_(source ? source : ResourceImage) {}

bool ImageStore::Exists(const std::string& name) const { return !source_(name).empty(); }

bool ImageStore::Prepare(const std::vector<ImageRequest>& requests, std::string* failed) {
    std::map<std::string, std::set<std::pair<int, int>>> sizes;
    for (const auto& r : requests) {
        if (!scaled_.count({r.name, r.width, r.height})) sizes[r.name].insert({r.width, r.height});
    }
    for (const auto& [name, wanted] : sizes) {
        const std::vector<std::pair<int, int>> list(wanted.begin(), wanted.end());
        std::vector<Bitmap> bitmaps;
        if (!DecodePngScaled(source_(name), list, bitmaps)) {
            if (failed) *failed = name;
            return false;
        }
        ++decodes_;
        for (size_t i = 0; i < list.size(); ++i) scaled_[{name, list[i].first, list[i].second}] = std::move(bitmaps[i]);
    }
    return true;
}

const Bitmap* ImageStore::Find(const std::string& name, int width, int height) const {
    auto it = scaled_.find({name, width, height});
    return it == scaled_.end() ? nullptr : &it->second;
}

size_t ImageStore::BytesHeld() const {
    size_t bytes = 0;
    for (const auto& [key, bitmap] : scaled_) bytes += bitmap.pixels.size() * sizeof(uint32_t);
    return bytes;
}

}  // namespace ui
