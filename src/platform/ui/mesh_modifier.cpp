/*
 * Lets a modifier written for vertex helpers rewrite a standalone mesh in place.
 */
#include "platform/ui/mesh_modifier.h"

#include "platform/render/mesh.h"
#include "platform/ui/vertex_helper.h"

namespace ui {

void IMeshModifier::ModifyMesh(render::Mesh& mesh) {
    VertexHelper vh(mesh);
    ModifyMesh(vh);
    vh.FillMesh(mesh);
}

}  // namespace ui
