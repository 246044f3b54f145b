#include "colors.inc"
#declare color_H = rgb < 1.00,1.00,1.00 >;
#declare color_C = rgb < 0.50,0.50,0.50 >;
#declare color_O = rgb < 1.00,0.10,0.10 >;
#declare color_cell = rgb < 0.00,0.00,0.00 >;
#declare Wire =0.100; // Wire thickness
#declare Surface = finish { ambient < 0.5 0.5 0.5 1 1 > phong 1 phong_size 10 }
background { color White }
camera { orthographic
         location < 0.00,0.00,10.84 >
         look_at  < 0 0 0 >
         up y
         right -4/3*x
       }
light_source { <0.00,0.00,10.84> color White }
#declare molecule = union {
// Atom C1
sphere{<0.07324,-0.77615,-0.89036>,0.380
       texture { pigment { color color_C } finish { Surface } } }
// Atom O1
sphere{<1.27324,-0.77615,-0.89036>,0.330
       texture { pigment { color color_O } finish { Surface } } }
// Atom O2
sphere{<-0.59676,0.36385,-0.89036>,0.330
       texture { pigment { color color_O } finish { Surface } } }
// Atom H1
sphere{<-0.47676,-1.72615,-0.89036>,0.155
       texture { pigment { color color_H } finish { Surface } } }
// Atom H2
sphere{<0.00324,1.12385,-0.89036>,0.155
       texture { pigment { color color_H } finish { Surface } } }
// Bond C1-O1
cylinder{ <0.07324,-0.77615,-0.89036>,
          <0.67324,-0.77615,-0.89036>, Wire
       texture { pigment { color color_C } finish { Surface } } }
cylinder{ <1.27324,-0.77615,-0.89036>,
          <0.67324,-0.77615,-0.89036>, Wire
       texture { pigment { color color_O } finish { Surface } } }
// Bond C1-O2
cylinder{ <0.07324,-0.77615,-0.89036>,
          <-0.26176,-0.20615,-0.89036>, Wire
       texture { pigment { color color_C } finish { Surface } } }
cylinder{ <-0.59676,0.36385,-0.89036>,
          <-0.26176,-0.20615,-0.89036>, Wire
       texture { pigment { color color_O } finish { Surface } } }
// Bond C1-H1
cylinder{ <0.07324,-0.77615,-0.89036>,
          <-0.20176,-1.25115,-0.89036>, Wire
       texture { pigment { color color_C } finish { Surface } } }
cylinder{ <-0.47676,-1.72615,-0.89036>,
          <-0.20176,-1.25115,-0.89036>, Wire
       texture { pigment { color color_H } finish { Surface } } }
// Bond O2-H2
cylinder{ <-0.59676,0.36385,-0.89036>,
          <-0.29676,0.74385,-0.89036>, Wire
       texture { pigment { color color_O } finish { Surface } } }
cylinder{ <0.00324,1.12385,-0.89036>,
          <-0.29676,0.74385,-0.89036>, Wire
       texture { pigment { color color_H } finish { Surface } } }
// Cell 
cylinder{ <-1.92676,-2.77615,-2.89036>,
          <3.07324,-2.77615,-2.89036>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <-1.92676,-2.77615,-2.89036>,
          <-1.92676,3.22385,-2.89036>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <-1.92676,-2.77615,-2.89036>,
          <-3.14230,-2.77615,4.00330>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <1.85770,3.22385,4.00330>,
          <-3.14230,3.22385,4.00330>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <1.85770,3.22385,4.00330>,
          <1.85770,-2.77615,4.00330>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <1.85770,3.22385,4.00330>,
          <3.07324,3.22385,-2.89036>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <1.85770,-2.77615,4.00330>,
          <-3.14230,-2.77615,4.00330>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <1.85770,-2.77615,4.00330>,
          <3.07324,-2.77615,-2.89036>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <-3.14230,-2.77615,4.00330>,
          <-3.14230,3.22385,4.00330>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <-1.92676,3.22385,-2.89036>,
          <-3.14230,3.22385,4.00330>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <-1.92676,3.22385,-2.89036>,
          <3.07324,3.22385,-2.89036>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
cylinder{ <3.07324,3.22385,-2.89036>,
          <3.07324,-2.77615,-2.89036>, Wire
       texture { pigment { color color_cell } finish { Surface } } }
                          }
object { molecule
         translate <0.0, 0.0, 0.0>
         rotate    <0.0, 0.0, 0.0>
         scale     < 0.08044,0.08044,0.08044 >
       }
