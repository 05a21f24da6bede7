ktf $
$ri      $
