// The CRC model catalogue as the tests know it: an independent copy of the
// published parameters and check values, for expectations that must not come
// from the library under test.
#ifndef TESTS_SUPPORT_CATALOGUE_H
#define TESTS_SUPPORT_CATALOGUE_H

#include <cstdint>
#include <string>

namespace testutil
{

struct CatalogueModel
{
    const char *name;
    unsigned width;
    uint32_t poly;  // normal form, top bit omitted
    uint32_t init;  // normal form
    bool reflected; // reflect-in and reflect-out (always equal here)
    uint32_t xorout;
    uint32_t check; // CRC of "123456789" from init, after the final XOR
};

// Catalogue indexes 1 to 45, in catalogue order.
enum
{
    kCatalogueSize = 45
};
extern const CatalogueModel kCatalogue[kCatalogueSize];

// The model with exactly that name, or null.
const CatalogueModel *FindCatalogueModel(const std::string &name);

// The register a run starts from for a start value in normal form: reflected
// over the width for reflected models, as it is for the others.
uint32_t RegisterStart(const CatalogueModel &model, uint32_t init);

// The C type word of a generated unit's register for a width ("char",
// "short", "long"), or null for a width the table maker has no type for.
const char *UnitTypeWord(unsigned width);

} // namespace testutil

#endif
