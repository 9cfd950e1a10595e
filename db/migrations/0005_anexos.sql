-- Migration 0005: a visit's attachments (the signed visit sheet scanned or photographed, or
-- another document), kept in the database. A header per file (name, type, size, SHA-256, who
-- attached it and when, whether it is the visit's signed sheet) that the lists read, and its
-- content apart, in numbered parts each small enough for one packet to the server, which only
-- viewing or saving the file reads.

CREATE TABLE IF NOT EXISTS visita_anexo (
  anex_int_id int NOT NULL AUTO_INCREMENT,
  visi_int_id int NOT NULL,
  anex_var_nome varchar(255) NOT NULL,
  anex_var_tipo varchar(40) NOT NULL,
  anex_int_tamanho int NOT NULL,
  anex_chr_sha256 char(64),
  anex_bol_folhaassinada tinyint(1) NOT NULL DEFAULT 0,
  anex_chr_cpf char(14),
  anex_dte_anexadodia datetime NOT NULL,
  PRIMARY KEY (anex_int_id),
  KEY visita_anexo_visita_folha (visi_int_id, anex_bol_folhaassinada)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS visita_anexo_parte (
  anex_int_id int NOT NULL,
  anpa_int_sequencia int NOT NULL,
  anpa_int_tamanho int NOT NULL DEFAULT 0,
  anpa_blo_conteudo longblob NOT NULL,
  PRIMARY KEY (anex_int_id, anpa_int_sequencia)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
