// The skin images of the window description, by file name. Each image is
// decoded once, row by row straight into every size it is drawn at, so a
// large image used in several boxes costs only its scaled copies, and is
// never held at full size. Drawn at their own size, images are kept as runs
// of pixels unless a request needs their pixels one by one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ui/picture.h"

namespace ui {

struct ImageRequest {
    std::string name;
    int width = 0;
    int height = 0;
    bool plain = false;  // read pixel by pixel (a progress ring's fill)
};

class ImageStore {
public:
    // Where the encoded images come from: by default the program's RCDATA
    // resources, named by file name.
    using Source = std::string_view (*)(const std::string& name);
    explicit ImageStore(Source source = nullptr);

    // Decodes and scales what the requests ask for. False, naming the first
    // image that is missing or not a readable PNG, when one fails.
    bool Prepare(const std::vector<ImageRequest>& requests, std::string* failed = nullptr);
    // Whether an image exists (without decoding it).
    bool Exists(const std::string& name) const;

    // Null when the image was not prepared at that size.
    const Picture* Find(const std::string& name, int width, int height) const;
    int DecodeCount() const { return decodes_; }
    size_t BytesHeld() const;

private:
    Source source_;
    std::map<std::tuple<std::string, int, int>, Picture> scaled_;
    int decodes_ = 0;
};

}  // namespace ui
