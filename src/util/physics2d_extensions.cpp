/*
 * Passes the point on to the platform's physics query, whose answer returns unchanged.
 */
#include "util/physics2d_extensions.h"

#include "platform/fx/physics2d.h"

fx::Collider2D* Physics2DExtensions::OverlapPoint(engine::Vector2 point) { return fx::Physics2D::OverlapPoint(point); }
