ktf $
A $A                  $
k $k                  $
C $C                  $
