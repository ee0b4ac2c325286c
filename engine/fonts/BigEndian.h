// Reading and writing the big-endian fields of OpenType tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tazu {

// Big-endian fields of a table; 0 past its end.
class TableReader {
  public:
    explicit TableReader(std::string_view data) : data_(data) {}

    bool Has(std::size_t offset, std::size_t size) const {
        return offset <= data_.size() && size <= data_.size() - offset;
    }
    std::uint16_t U16(std::size_t offset) const {
        if (!Has(offset, 2)) {
            return 0;
        }
        return static_cast<std::uint16_t>((Byte(offset) << 8) | Byte(offset + 1));
    }
    std::uint32_t U32(std::size_t offset) const {
        if (!Has(offset, 4)) {
            return 0;
        }
        return (std::uint32_t(U16(offset)) << 16) | U16(offset + 2);
    }
    std::string_view Bytes(std::size_t offset, std::size_t size) const {
        return Has(offset, size) ? data_.substr(offset, size) : std::string_view();
    }

  private:
    unsigned Byte(std::size_t offset) const { return static_cast<unsigned char>(data_[offset]); }

    std::string_view data_;
};

inline void PutU16(std::string& out, unsigned value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

inline void PutU32(std::string& out, std::uint32_t value) {
    PutU16(out, value >> 16);
    PutU16(out, value & 0xFFFF);
}

}  // namespace tazu
