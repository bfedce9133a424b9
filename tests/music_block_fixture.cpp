#include "music_block_fixture.h"

#include <cstring>

#include "machine/dos/player_layout.h"
#include "showfile/dos_player.h"

namespace fixture {

namespace {

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr size_t pageBytes = 512;

}  // namespace

std::vector<uint8_t> musicBlock(const Tune& tune) {
    MusicHeader header{};
    header.magic = musicMagic;
    header.version = musicVersion;
    header.pitDivisor = tune.pitDivisor;
    header.flags = tune.flags;
    header.instrumentCount = static_cast<uint8_t>(tune.instruments.size());
    header.streamBytes = static_cast<uint32_t>(tune.stream.size());
    header.loopOffset = tune.loopOffset;
    std::vector<uint8_t> block(sizeof header);
    std::memcpy(block.data(), &header, sizeof header);
    for (const auto& instrument : tune.instruments) block.insert(block.end(), instrument.begin(), instrument.end());
    block.insert(block.end(), tune.stream.begin(), tune.stream.end());
    return block;
}

std::vector<uint8_t> showFileWithMusic(const showfile::ShowImage& show, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> bytes = showfile::serializeShowFile(show);
    const dos::PlayerHeader player = showfile::dosPlayerHeader();
    const uint16_t paragraphs = dos::musicParagraphsAfter(player);
    const size_t headerBytes = size_t{showfile::headerParagraphs} * 16;
    const size_t playerInFile = headerBytes + dos::playerImageOffset;
    putWord(bytes, playerInFile + offsetof(dos::PlayerHeader, musicParagraphs), paragraphs);
    bytes.resize(playerInFile + size_t{paragraphs} * 16, 0);
    bytes.insert(bytes.end(), block.begin(), block.end());
    putWord(bytes, 2, static_cast<uint16_t>(bytes.size() % pageBytes));
    putWord(bytes, 4, static_cast<uint16_t>((bytes.size() + pageBytes - 1) / pageBytes));
    putWord(bytes, 10, 0);  // the player's variables and stacks now lie inside the image
    return bytes;
}

Tune denseTune(uint8_t ticks, uint8_t voices) {
    Tune tune;
    tune.flags = MusicLoops;
    tune.instruments.push_back({0x01, 0x10, 0xF2, 0x74, 0x00, 0x01, 0x00, 0xF3, 0x75, 0x00, 0x06});
    for (uint8_t voice = 0; voice < musicVoices; ++voice)
        tune.stream.insert(tune.stream.end(), {MusicInstrument, voice, 0});
    tune.loopOffset = static_cast<uint32_t>(tune.stream.size());
    for (uint8_t chord = 0; chord < 8; ++chord) {
        for (uint8_t voice = 0; voice < voices; ++voice) {
            const uint8_t number = static_cast<uint8_t>(0x60 + 0x11 * ((chord + voice) % 8));
            tune.stream.insert(tune.stream.end(),
                               {static_cast<uint8_t>(0xB0 + voice), 0x11, static_cast<uint8_t>(0xA0 + voice), number,
                                static_cast<uint8_t>(0xB0 + voice), 0x31});
        }
        tune.stream.insert(tune.stream.end(), {MusicWait, ticks});
    }
    tune.stream.push_back(MusicEnd);
    return tune;
}

}  // namespace fixture
