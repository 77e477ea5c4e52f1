// The generated catalogue that the parts database benchmarks search and list: plausible parts
// (resistors and capacitors of ten makers in ten packages), the same rows for every benchmark,
// in a database file or on a PostgreSQL server of the run's own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/backends.h"
#include "support/fixtures.h"

namespace kes::bench {

struct CataloguePart {
    int id;
    const char* mpn;
    const char* maker;
    const char* name;
    int category;
    const char* revision;
    const char* description;
    const char* lifecycle;
    int units;
    int pins;
    const char* package;
    const char* review;
};

// The parts 1..count, in order. The i-th part's number holds (i * 7919) mod 10^7 as seven
// digits, so a seven-digit text finds a handful of parts; a tenth of the parts are Murata's.
void ForEachCataloguePart(int count, const std::function<void(const CataloguePart&)>& row);

// A home with the schema (and the initial rows, when asked) and count parts: filled in a child
// process, so that the filling's memory never shows in the benchmark's own figures.
class CatalogueHome {
  public:
    CatalogueHome(bool onServer, int count, bool initialRows = false);
    std::string home() const { return dir_.path(); }
    std::string file() const { return dir_.File("default.sqlite3"); }

  private:
    void FillFile(int count) const;
    void FillServer(int count) const;

    test::TempDir dir_;
    std::unique_ptr<test::PrivateServer> server_;
};

}  // namespace kes::bench
