// SHAPE test seam: the random source of create_new_shape.
//
// By default create_new_shape draws its numbers from pc::rand, the program's
// one generator. A test may install a scripted source to steer the growth of
// a shape draw by draw; the game itself never calls this.
#pragma once

// Installs source as the generator of create_new_shape; nullptr restores
// pc::rand. The source must return numbers >= 0.
void shape_set_random_source(int (*source)());
