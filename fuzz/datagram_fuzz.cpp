// Datagrams from a server: the message identifier is read from the first 8 bytes, then a script's
// reader walks the rest in steps the input picks. Never a crash or a read past the datagram.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "net/buffer_block.h"
#include "net/buffer_block_reader.h"
#include "net/network_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65535) return 0;
    NetLib::NetworkClient::MessageIdProxy(data, static_cast<std::uint32_t>(size));
    NetLib::BufferBlock block;
    if (size > 0 && !block.AppendData(data, static_cast<std::int32_t>(size))) return 0;
    NetLib::BufferBlockReader reader;
    reader.Init(&block);
    std::size_t step = 0;
    while (!reader.End() && step < 64) {
        const std::uint8_t pick = data[step++ % size];
        if (pick & 0x80) {
            try {
                reader.readMessageId();
            } catch (const std::out_of_range&) {
            }
        } else {
            const std::int32_t before = reader.GetLeftLength();
            const auto bytes = reader.read(static_cast<std::int32_t>(pick) - 8);  // negative asks too
            if (bytes && static_cast<std::int32_t>(bytes->size()) > before) std::abort();
        }
    }
    return 0;
}
