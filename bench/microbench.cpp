// Micro-benchmarks of the converter's two inner loops: the CRC register
// (CRC_Update) and the row formatter. Run by hand, never by the tests:
//
//     build/bin/ostrel_microbench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "crc.h"
#include "rowtext.h"

namespace {

std::vector<unsigned char> RandomBytes(size_t length)
{
    std::vector<unsigned char> bytes(length);
    uint32_t state = 12345;
    for (auto &b : bytes)
    {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// One model per width and rule; state.range(0) is its catalogue index.
void BM_CrcUpdate(benchmark::State &state)
{
    const CRC_Model *model = &g_CRC_Models[state.range(0)];
    const std::vector<unsigned char> data = RandomBytes(16384);
    CRC_BuildTable(model);
    uint32_t reg = CRC_StartValue(model->dwInit, model);
    for (auto _ : state)
    {
        reg = CRC_Update(reg, data.data(), static_cast<uint32_t>(data.size()), model);
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.SetLabel(model->szName);
}

// The row formatter alone, over the rows of one 16 KiB block; state.range(0)
// is the number of values per row. Bytes are the values formatted.
void BM_FormatRow(benchmark::State &state)
{
    const uint32_t itemsInRow = static_cast<uint32_t>(state.range(0));
    const std::vector<unsigned char> data = RandomBytes(16384);
    std::vector<char> text(data.size() * 8 + 2);
    for (auto _ : state)
    {
        char *out = text.data();
        for (uint32_t start = 0; start < data.size(); start += itemsInRow)
        {
            uint32_t length = std::min<uint32_t>(itemsInRow, static_cast<uint32_t>(data.size()) - start);
            out += FormatRow(out, data.data() + start, length);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

}  // namespace

BENCHMARK(BM_CrcUpdate)
    ->Arg(CRC_FindModel("CRC-8/MAXIM"))    // 8-bit, reflected rule
    ->Arg(CRC_FindModel("CRC-8"))          // 8-bit, normal rule
    ->Arg(CRC_FindModel("CRC-16/MODBUS"))  // 16-bit, reflected rule
    ->Arg(CRC_FindModel("CRC-16/XMODEM"))  // 16-bit, normal rule
    ->Arg(CRC_FindModel("CRC-32"))         // 32-bit, reflected rule
    ->Arg(CRC_FindModel("CRC-32/BZIP2"));  // 32-bit, normal rule

BENCHMARK(BM_FormatRow)->Arg(1)->Arg(8)->Arg(16)->Arg(255);

BENCHMARK_MAIN();
