// The test process's one JVM (a second cannot be created), with the bridge's Java half and the
// Android stand-ins on its class path, and a bridge on it. Every test of a binary shares it.
#pragma once

#include <memory>

#include "platform/java/jni/jni_bridge.h"

namespace javatest {

// Started on first use; fails the calling test (and returns null) when the JVM cannot start.
std::shared_ptr<java::JniBridge> SharedBridge();

// Clears what the stand-ins were told to answer and what they recorded.
void ResetStandIns();
// The stand-ins' recorded calls, one a line ("getMetaValue(tolvy.channel)").
std::string StandInCalls();
// Makes stand-in `method` answer `value` (text) / throw IllegalStateException(message).
void StandInAnswer(const std::string& method, const std::string& value);
void StandInThrow(const std::string& method, const std::string& message);
// The player activity's meta-data (null text removes the key) and its intent's data string.
void SetMetaData(const std::string& key, const char* value);
void SetIntentData(const char* data);
// Runs Java's collector a few times (and lets its cleaner thread run).
void CollectGarbage();

}  // namespace javatest
