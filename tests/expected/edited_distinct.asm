;-------------------------------------
;-- Quibrix Level Editor
;-- (credit)
;-- (credit)
;--
;-- for Quibrix 5.0 and above
;-- (credit)
;-- (credit)
;-------------------------------------

        .org    $0000
        .db     "QX Levels",0

;-- beginning of executable code -----

Start:
        ret             ;nothing to do

;-- beginning of level definition ----

;-- Bricks convention :
;--  00b : no brick
;--  01b : normal brick
;--  10b : unbreakable brick
;--  11b : bonus brick

Level00:
        .db     $0D,$0A,$1A
        .db     $7A,$9F,$C4
        .db     $E9,$0E,$33
        .db     $58,$7D,$A2
        .db     $C7,$EC,$11
        .db     $FF,$FF,$FF
Level01:
        .db     $AA,$AA,$AA
        .db     $14,$39,$5E
        .db     $83,$A8,$CD
        .db     $F2,$17,$3C
        .db     $61,$86,$AB
        .db     $D0,$F5,$1A
Level02:
        .db     $14,$01,$11
        .db     $55,$01,$55
        .db     $50,$21,$55
        .db     $50,$01,$55
        .db     $55,$01,$11
        .db     $14,$00,$54
Level03:
        .db     $D9,$FE,$23
        .db     $48,$6D,$92
        .db     $B7,$DC,$01
        .db     $26,$4B,$70
        .db     $95,$BA,$DF
        .db     $04,$29,$4E
Level04:
        .db     $FF,$AA,$0A
        .db     $00,$FF,$AA
        .db     $0A,$00,$FF
        .db     $AA,$0A,$00
        .db     $FF,$FF,$FF
        .db     $00,$00,$00
Level05:
        .db     $0D,$32,$57
        .db     $7C,$A1,$C6
        .db     $EB,$10,$35
        .db     $5A,$7F,$A4
        .db     $C9,$EE,$13
        .db     $38,$5D,$82
Level06:
        .db     $A7,$CC,$F1
        .db     $16,$3B,$60
        .db     $85,$AA,$CF
        .db     $F4,$19,$3E
        .db     $63,$88,$AD
        .db     $D2,$F7,$1C
Level07:
        .db     $41,$66,$8B
        .db     $B0,$D5,$FA
        .db     $1F,$44,$69
        .db     $8E,$B3,$D8
        .db     $FD,$22,$47
        .db     $6C,$91,$B6
Level08:
        .db     $DB,$00,$25
        .db     $4A,$6F,$94
        .db     $B9,$DE,$03
        .db     $28,$4D,$72
        .db     $97,$BC,$E1
        .db     $06,$2B,$50
Level09:
        .db     $75,$9A,$BF
        .db     $E4,$09,$2E
        .db     $53,$78,$9D
        .db     $C2,$E7,$0C
        .db     $31,$56,$7B
        .db     $A0,$C5,$EA
Level10:
        .db     $0F,$34,$59
        .db     $7E,$A3,$C8
        .db     $ED,$12,$37
        .db     $5C,$81,$A6
        .db     $CB,$F0,$15
        .db     $3A,$5F,$84
Level11:
        .db     $A9,$CE,$F3
        .db     $18,$3D,$62
        .db     $87,$AC,$D1
        .db     $F6,$1B,$40
        .db     $65,$8A,$AF
        .db     $D4,$F9,$1E
Level12:
        .db     $43,$68,$0D
        .db     $0A,$D7,$FC
        .db     $21,$46,$6B
        .db     $90,$B5,$DA
        .db     $FF,$24,$49
        .db     $6E,$93,$B8
Level13:
        .db     $DD,$02,$27
        .db     $4C,$71,$96
        .db     $BB,$E0,$05
        .db     $2A,$4F,$74
        .db     $99,$BE,$E3
        .db     $08,$2D,$52
Level14:
        .db     $77,$9C,$C1
        .db     $E6,$0B,$30
        .db     $55,$7A,$9F
        .db     $C4,$E9,$0E
        .db     $33,$58,$7D
        .db     $A2,$C7,$EC
Level15:
        .db     $11,$36,$5B
        .db     $80,$A5,$CA
        .db     $EF,$14,$39
        .db     $5E,$83,$A8
        .db     $CD,$F2,$17
        .db     $3C,$61,$86
Level16:
        .db     $AB,$D0,$F5
        .db     $1A,$3F,$64
        .db     $89,$AE,$D3
        .db     $F8,$1D,$42
        .db     $67,$8C,$B1
        .db     $D6,$FB,$20
Level17:
        .db     $45,$6A,$8F
        .db     $B4,$D9,$FE
        .db     $23,$48,$6D
        .db     $92,$B7,$DC
        .db     $01,$26,$4B
        .db     $70,$95,$BA
Level18:
        .db     $DF,$04,$29
        .db     $4E,$73,$98
        .db     $BD,$E2,$07
        .db     $2C,$51,$76
        .db     $9B,$C0,$E5
        .db     $0A,$2F,$54
Level19:
        .db     $79,$9E,$C3
        .db     $E8,$0D,$32
        .db     $57,$7C,$A1
        .db     $C6,$EB,$10
        .db     $35,$5A,$7F
        .db     $A4,$C9,$EE
Level20:
        .db     $13,$38,$5D
        .db     $82,$A7,$CC
        .db     $F1,$16,$3B
        .db     $60,$85,$AA
        .db     $CF,$F4,$19
        .db     $3E,$63,$88
Level21:
        .db     $AD,$D2,$F7
        .db     $1C,$41,$66
        .db     $8B,$B0,$D5
        .db     $FA,$1F,$44
        .db     $69,$8E,$B3
        .db     $D8,$FD,$22
Level22:
        .db     $47,$6C,$91
        .db     $B6,$DB,$00
        .db     $25,$4A,$6F
        .db     $94,$B9,$DE
        .db     $03,$28,$4D
        .db     $72,$97,$BC
Level23:
        .db     $E1,$06,$2B
        .db     $50,$75,$9A
        .db     $BF,$E4,$09
        .db     $2E,$53,$78
        .db     $9D,$C2,$E7
        .db     $0C,$31,$56
Level24:
        .db     $7B,$A0,$C5
        .db     $EA,$0F,$34
        .db     $59,$7E,$A3
        .db     $C8,$ED,$12
        .db     $37,$5C,$81
        .db     $FF,$1A,$0D

        .end
