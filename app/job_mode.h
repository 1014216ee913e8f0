#pragma once
// The three jobs behind the buttons: the profile backup, the listing book builder and
// the relisting loop. Every switch over them names all three, so the compiler tells
// when one is left out.
enum class job_mode { chromesave, crecsv, auto_shuppin };
