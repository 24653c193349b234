// The catalog cache's files beside the catalog pair itself, and the check that a catalog can be
// served by this app.
//
// A catalog from the network is only as good as the app it runs in: a bundle it marks as
// packaged must be in the packaged folder, or every load of it fails (and a cached catalog like
// that would stop every later start in the same place). CheckPackagedBundles tells.
//
// An update stores its catalog before its bundles arrive. Until the caller confirms that the
// update's content is on the device (ConfirmCatalogUpdate), the catalog in use before it is kept
// beside it ("<stem>.previous-json" / "<stem>.previous-hash", or none when that was the packaged
// catalog) with the marker "<stem>.unconfirmed"; a start that finds the marker goes back to the
// kept catalog (RollBackUnconfirmedUpdate), so an update killed half-way or refused for a damaged
// bundle never leaves a device that cannot start offline. All three share the catalog's stem, so
// deleting a version's catalog files by stem takes them along; only ".hash" names a cached version.
//
// Plain functions over files: any thread, one caller per cache folder at a time.
#pragma once

#include <filesystem>
#include <string>

#include "platform/content/catalog.h"

namespace content {

// False with `error` naming the first packaged bundle that is missing from `packagedFolder` or
// whose file size differs from the catalog's.
bool CheckPackagedBundles(const Catalog& catalog, const std::filesystem::path& packagedFolder, std::string* error = nullptr);

struct CatalogFiles {
    std::filesystem::path json, hash;                  // the pair in use
    std::filesystem::path previousJson, previousHash;  // the kept one while an update is unconfirmed
    std::filesystem::path unconfirmed;                 // the marker
    CatalogFiles(const std::filesystem::path& cacheFolder, const std::string& stem);
};

// Before a new pair is written: keeps the pair in use (unless an earlier unconfirmed update
// already kept one) and writes the marker. False with `error` when a file cannot be written.
bool KeepCatalogForUpdate(const CatalogFiles& files, std::string* error = nullptr);
// The update's content is on the device: drops the kept pair and the marker.
void ConfirmCatalogUpdate(const CatalogFiles& files);
// At start: when the marker is there, puts the kept pair back in place (or removes the pair when
// the packaged catalog was in use) and removes the marker. True when it rolled back.
bool RollBackUnconfirmedUpdate(const CatalogFiles& files, std::string* error = nullptr);

}  // namespace content
