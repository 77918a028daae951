/*
 * Prepare fills the map of scaled pictures, and Find only looks there, so a size must be prepared
 * before it is drawn. Encoded bytes come from the source function on demand and are not kept here.
 */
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
    // Grouping by name lets one decode serve all missing sizes; the sets drop duplicates and sizes
    // already held are skipped.
    std::map<std::string, std::set<std::pair<int, int>>> sizes;
    std::set<std::string> plain;
    for (const auto& r : requests) {
        if (!scaled_.count({r.name, r.width, r.height})) sizes[r.name].insert({r.width, r.height});
        // One plain request applies to every size of that image decoded in this call.
        if (r.plain) plain.insert(r.name);
    }
    for (const auto& [name, wanted] : sizes) {
        const std::vector<std::pair<int, int>> list(wanted.begin(), wanted.end());
        std::vector<Picture> pictures;
        // On failure, images decoded earlier in the loop stay in the store.
        if (!DecodePngScaled(source_(name), list, pictures, !plain.count(name))) {
            if (failed) *failed = name;
            return false;
        }
        ++decodes_;
        for (size_t i = 0; i < list.size(); ++i)
            scaled_[{name, list[i].first, list[i].second}] = std::move(pictures[i]);
    }
    return true;
}

const Picture* ImageStore::Find(const std::string& name, int width, int height) const {
    auto it = scaled_.find({name, width, height});
    return it == scaled_.end() ? nullptr : &it->second;
}

size_t ImageStore::BytesHeld() const {
    size_t bytes = 0;
    for (const auto& [key, picture] : scaled_) bytes += picture.BytesHeld();
    return bytes;
}

}  // namespace ui
