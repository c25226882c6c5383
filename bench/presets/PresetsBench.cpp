// Storing and recalling a full scene preset (the 24 x 24 mix levels of configuration 1)
// through the preset store, beside a bare SQLite write and read of the same bytes in a
// table of the same shape: the ratio is the cost of the object model, the scene format and
// the store's bookkeeping over the database's own.
#include <benchmark/benchmark.h>

#include "app/products/PresetBlocks.h"
#include "platform/core/Paths.h"
#include "tests/app/products/PresetUnit.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace {

void BM_StoreAndRecallFullScene(benchmark::State& state)
{
    presettest::PresetUnit unit;
    unit.selectConfiguration(1);
    PresetStorage& store = unit.store();
    for (auto _ : state) {
        store.storeScenePreset(5);
        store.recallScenePreset(5);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations())
                            * static_cast<int64_t>(unit.block(presettest::sceneName(1, 1, 5)).size()));
}
BENCHMARK(BM_StoreAndRecallFullScene)->Unit(benchmark::kMillisecond);

void BM_BareSqliteWriteAndReadOfTheSameBytes(benchmark::State& state)
{
    presettest::PresetUnit unit;
    unit.selectConfiguration(1);
    const std::string name = presettest::sceneName(1, 1, 5);
    const std::vector<unsigned char> bytes = unit.block(name);
    sqlite3* db = nullptr;
    if (sqlite3_open(platform::hostPath("/mnt/nandfs/usr/bare.db").c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the bare database");
    sqlite3_exec(db, "CREATE TABLE Blocks (Name TEXT PRIMARY KEY, Data BLOB);", nullptr, nullptr, nullptr);
    sqlite3_stmt* write = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Blocks (Name, Data) VALUES (?, ?)", -1, &write, nullptr);
    sqlite3_prepare_v2(db, "SELECT Data FROM Blocks WHERE Name=?", -1, &read, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(write, 1, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_blob(write, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        if (sqlite3_step(write) != SQLITE_DONE)
            throw std::runtime_error("bare write failed");
        sqlite3_reset(write);
        sqlite3_bind_text(read, 1, name.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(read) != SQLITE_ROW || sqlite3_column_bytes(read, 0) != static_cast<int>(bytes.size()))
            throw std::runtime_error("bare read failed");
        std::vector<unsigned char> back(static_cast<const unsigned char*>(sqlite3_column_blob(read, 0)),
                                        static_cast<const unsigned char*>(sqlite3_column_blob(read, 0)) + bytes.size());
        benchmark::DoNotOptimize(back.data());
        sqlite3_reset(read);
    }
    sqlite3_finalize(write);
    sqlite3_finalize(read);
    sqlite3_close(db);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BareSqliteWriteAndReadOfTheSameBytes)->Unit(benchmark::kMillisecond);

}
