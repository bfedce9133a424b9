#pragma once
// The VGA's colour look-up table and its port interface.
#include <array>
#include <cstdint>

namespace pc {

struct Dac {
    std::array<uint8_t, 768> entries{};
    uint8_t writeIndex = 0;
    uint8_t readIndex = 0;
    // Which of red, green, blue the next data byte is for; the index moves on after blue.
    uint8_t writeComponent = 0;
    uint8_t readComponent = 0;

    void setWriteIndex(uint8_t index);
    void setReadIndex(uint8_t index);
    void writeData(uint8_t value);
    uint8_t readData();
};

}  // namespace pc
