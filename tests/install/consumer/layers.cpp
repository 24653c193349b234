// A game's program on two layers of the installed package, included as <harbel/...>.
#include <cstdio>

#include <harbel/boot/startup/application_manager.h>
#include <harbel/boot/startup/script_surface.h>
#include <harbel/platform/engine/engine.h>

int main() {
    engine::Engine e;
    const lua::BindingCatalog surface = startup::DescribeScriptSurface();
    const bool hasApplicationManager = surface.FindClass("ApplicationManager") != nullptr;
    e.RunFrame(0.016f);
    std::printf("layers: %zu script classes, ApplicationManager %s, instance %s\n", surface.classes.size(),
                hasApplicationManager ? "bound" : "missing", ApplicationManager::Instance() ? "present" : "none yet");
    // Exit code 0 needs both halves: the class is described in the script surface, and no instance
    // exists even though an engine has been built and has run a frame. Either one missing gives 1.
    return hasApplicationManager && !ApplicationManager::Instance() ? 0 : 1;
}
