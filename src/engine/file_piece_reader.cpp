#include "engine/file_piece_reader.h"

#include "engine/callbacks.h"

namespace torvane {

ErrorCode CopyPieces(FilePieceReader& reader, const FoundFile& file, uint64_t amount,
                     const PieceSink& sink, const PieceProgress& progress, bool* stopped) {
    *stopped = false;
    ErrorCode result = reader.Start(file, amount);
    while (result == err::kSuccess && reader.Remaining() > 0) {
        std::span<const uint8_t> piece;
        result = reader.Next(&piece);
        if (result == err::kSuccess)
            result = sink(piece);
        if (result != err::kSuccess || reader.Remaining() == 0)
            break;
        if (const int stop = progress(PercentOf(amount - reader.Remaining(), amount))) {
            *stopped = true;
            return stop;
        }
    }
    return result;
}

}  // namespace torvane
