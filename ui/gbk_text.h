// GBK (code page 936) texts of the kit to and from UTF-16, which GDI+ and the
// clipboard speak.
#pragma once

#include <string>
#include <string_view>

namespace ui {

std::wstring GbkToWide(std::string_view gbk);
// Characters that GBK cannot hold are left out.
std::string WideToGbk(std::wstring_view wide);

}  // namespace ui
