# A Tk window with a slider and a button that print what they receive, for
# the real-program checks: "value N X Y" on every value change (X Y: the
# slider's centre in root pixels, where the next press must go), "clicked",
# "wheel up" and "wheel down". Arguments: X Y, where the window asks to be.
wm title . "Vistrel programs: Tk controls"
wm geometry . +[lindex $argv 0]+[lindex $argv 1]

proc slider {} {
    lassign [.s coords] x y
    return "[expr {[winfo rootx .s] + int($x)}] [expr {[winfo rooty .s] + int($y)}]"
}
proc changed {value} {
    update idletasks
    puts "value $value [slider]"
    flush stdout
}

scale .s -from 0 -to 400 -orient horizontal -length 420 -resolution 1 -showvalue 1 -command changed
button .b -text "Press me" -command {puts clicked; flush stdout}
pack .s .b -padx 20 -pady 10
bind .s <Button-4> {puts "wheel up"; flush stdout}
bind .s <Button-5> {puts "wheel down"; flush stdout}
.s set 100
update
puts "value [.s get] [slider]"
puts "button [expr {[winfo rootx .b] + [winfo width .b] / 2}] [expr {[winfo rooty .b] + [winfo height .b] / 2}]"
puts "ready"
flush stdout
