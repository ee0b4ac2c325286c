// The program's profile: a few named values kept between runs ("wnd_width", "wnd_height",
// "encode_list"), all at the top level of the program's own key.
#pragma once

#include <string>
#include <string_view>

namespace tazu {

class Profile {
  public:
    virtual ~Profile() = default;
    virtual int ReadInt(std::string_view name, int missing) const = 0;
    virtual void WriteInt(std::string_view name, int value) = 0;
    virtual std::u16string ReadString(std::string_view name, std::u16string_view missing) const = 0;
    virtual void WriteString(std::string_view name, std::u16string_view value) = 0;
};

}  // namespace tazu
