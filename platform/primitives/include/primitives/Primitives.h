// Ready-made geometry for scene furniture: an arrow that shows an axis, and the clean-up of the three
// arrows that make up a compass.
#pragma once

#include <primitives/Export.h>

#include <Tarn/Scene.h>

// An arrow from the start point along the direction, length long: a shaft of radius shaftRadius coloured
// shaftColour, and a cone head of base radius headRadius and of length headLength coloured headColour,
// each round of 8 * detail sides. The colours are vertex colours; the mesh names no material, so the
// entity draws once it is given one. The mesh is registered with the mesh manager as entityName + "Mesh",
// the entity is made from it in the scene manager under entityName and attached to no node. A head
// longer than the arrow is cut to the arrow's length, and the value used is written back.
// Throws ERR_INVALIDPARAMS for a null scene manager, a zero direction, a length that is not positive,
// a size that is negative or not a number, or a detail below 1; and what the managers throw for a taken name, leaving
// nothing made behind.
TARN_PRIMITIVES_EXPORT Tarn::Entity* createAxisEntity(const Tarn::String& entityName, Tarn::SceneManager* sceneManager,
                                                      Tarn::Vector3 start, float length, Tarn::Vector3 direction,
                                                      Tarn::ColourValue shaftColour, Tarn::ColourValue headColour,
                                                      float& shaftRadius, float& headRadius, float& headLength,
                                                      int detail);

// Destroys a compass's three axis entities, compassName + "xcompassNameAxis", + "ycompassNameAxis" and
// + "zcompassNameAxis", and their meshes; a name that is not there is passed over. Throws
// ERR_INVALIDPARAMS for a null scene manager.
TARN_PRIMITIVES_EXPORT void destroyCompassAxes(Tarn::SceneManager* sceneManager, const Tarn::String& compassName);
