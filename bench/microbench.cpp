// Micro-benchmarks of the converter's inner loops: the CRC register
// (CRC_Update, each of its engines), the row formatter and the flash
// files' record formatters. Run by hand,
// never by the tests:
//
//     build/bin/ostrel_microbench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crc/crc.h"
#include "crc/crc_internal.h"
#include "ostrel/flashrecords.h"
#include "ostrel/rowtext.h"

using namespace ostrel;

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

// One model per width and rule and one engine: state.range(0) is the
// model's catalogue index, state.range(1) the engine. An engine the model
// or this processor does not allow is reported as skipped.
void BM_CrcUpdate(benchmark::State &state)
{
    const CRC_Model *model = &g_CRC_Models[state.range(0)];
    const int engine = static_cast<int>(state.range(1));
    const std::vector<unsigned char> data = RandomBytes(16384);
    static CRC_Engine prepared;
    CRC_PrepareEngine(&prepared, model, engine);
    if (prepared.nEngine != engine)
    {
        state.SkipWithError("engine not available for this model on this processor");
        return;
    }
    uint32_t reg = CRC_StartValue(model->dwInit, model);
    for (auto _ : state)
    {
        reg = CRC_Update(&prepared, reg, data.data(), static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.SetLabel(std::string(model->szName) + " " + CRC_EngineName(engine));
}

void CrcCases(benchmark::internal::Benchmark *bench)
{
    const char *const models[] = {
        "CRC-8/MAXIM",   // 8-bit, reflected rule
        "CRC-8",         // 8-bit, normal rule
        "CRC-16/MODBUS", // 16-bit, reflected rule
        "CRC-16/XMODEM", // 16-bit, normal rule
        "CRC-24",        // 24-bit, normal rule (the catalogue has no reflected one)
        "CRC-32",        // 32-bit, reflected rule
        "CRC-32C",       // 32-bit, reflected rule, another polynomial
        "CRC-32/BZIP2",  // 32-bit, normal rule
    };
    for (const char *name : models)
    {
        const CRC_Model *model = g_CRC_Models;
        CRC_FindModel(name, &model);
        for (int engine = CRC_ENGINE_BYTE; engine < CRC_ENGINE_COUNT; engine++)
            bench->Args({model - g_CRC_Models, engine});
    }
}

// The row formatter alone, over the rows of one 16 KiB block;
// state.range(0) is the number of values per row, state.range(1) the path
// (table, SSSE3; one this processor lacks is skipped). Bytes are
// the values formatted. BM_FormatRows times the list form, BM_FormatStringRows
// the string form.
void FormatRowsBench(benchmark::State &state, size_t (*format)(char *, const unsigned char *, uint32_t, uint32_t))
{
    const uint32_t itemsInRow = static_cast<uint32_t>(state.range(0));
    const int path = static_cast<int>(state.range(1));
    if (!CpuHasFormatPath(path))
    {
        state.SkipWithError("path not available on this processor");
        return;
    }
    LimitFormatPath(path);
    const std::vector<unsigned char> data = RandomBytes(16384);
    std::vector<char> text(data.size() * FLASH_TEXT_PER_BYTE + FLASH_TEXT_EXTRA);
    for (auto _ : state)
    {
        size_t written = format(text.data(), data.data(), static_cast<uint32_t>(data.size()), itemsInRow);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    const char *const names[] = {"table", "ssse3"};
    state.SetLabel(names[path]);
    LimitFormatPath(FORMAT_PATH_COUNT);
}

void BM_FormatRows(benchmark::State &state)
{
    FormatRowsBench(state, FormatRows);
}

void BM_FormatStringRows(benchmark::State &state)
{
    FormatRowsBench(state, FormatStringRows);
}

// The record formatters over the rows of one 16 KiB block, as the rows'
// formatter above: state.range(0) values per record, state.range(1) the
// path. BM_FormatIntelHexRows writes Intel HEX records at 0x08000000 (the
// block crosses no 64 KiB boundary), BM_FormatSRecordRows S3 records
// there.
size_t IntelHexRows(char *text, const unsigned char *data, uint32_t bytes, uint32_t itemsInRow)
{
    return FormatIntelHexRows(text, data, 0x08000000, 1, bytes, itemsInRow);
}

size_t SRecordRows(char *text, const unsigned char *data, uint32_t bytes, uint32_t itemsInRow)
{
    return FormatSRecordRows(text, data, 0x08000000, 4, bytes, itemsInRow);
}

void BM_FormatIntelHexRows(benchmark::State &state)
{
    FormatRowsBench(state, IntelHexRows);
}

void BM_FormatSRecordRows(benchmark::State &state)
{
    FormatRowsBench(state, SRecordRows);
}

}  // namespace

BENCHMARK(BM_CrcUpdate)->Apply(CrcCases);

BENCHMARK(BM_FormatRows)->ArgsProduct({{1, 4, 8, 16, 32, 255}, {FORMAT_PATH_TABLE, FORMAT_PATH_SSSE3}});
BENCHMARK(BM_FormatStringRows)->ArgsProduct({{1, 4, 8, 16, 32, 255}, {FORMAT_PATH_TABLE, FORMAT_PATH_SSSE3}});
BENCHMARK(BM_FormatIntelHexRows)->ArgsProduct({{1, 4, 8, 16, 32, 255}, {FORMAT_PATH_TABLE, FORMAT_PATH_SSSE3}});
BENCHMARK(BM_FormatSRecordRows)->ArgsProduct({{1, 4, 8, 16, 32, 250}, {FORMAT_PATH_TABLE, FORMAT_PATH_SSSE3}});

BENCHMARK_MAIN();
