// The local storage as the Lua scripts see it. RegisterStorageBindings() adds a binder (named
// "storage") that every Lua environment made afterwards runs:
//
//   UnencryptedPersistentDict, EncryptedPersistentDict   Create(fileName) (the dictionary belongs to
//                             the script and goes with its last reference); formatVersion, fileName;
//                             HasKey, Get, Set, Remove, Clear, IsEmpty, GetDataDict (a copy of the
//                             map as a table: changes go through Set), ToJson, FromJson,
//                             GetFileSize, ResetFile, Serialize, Deserialize; IsCracked (enciphered)
//   PathHelper                GetWritablePath(), GetCdnPath(), GetExtension(path)
//   FileHelper                RemoveFile(fullPath)
//   Vantio.PlayerPrefsT       the preference store's pass-through
//
// File names that would leave the writable folder are refused by the dictionaries themselves.
// Main thread.
#pragma once

void RegisterStorageBindings();
