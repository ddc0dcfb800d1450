// Database backups of over-the-air programming: the four codeplug database
// partitions of the block manager saved into "ru/b/%02X" (one partition
// image each, see partition_image.h) before a database update, and written
// back by a database rollback. A backup is complete or absent: any failure
// while saving deletes every backup file.
//
// Partitions in order, and whether a restore commits the partition empty
// before copying (partitions 1 and 2 may hold more than their backup):
//   row  partition  erase first
//   1    3          no
//   2    0          no
//   3    1          yes
//   4    2          yes
//
// Everything runs on FS_CLIENT; one backup or restore at a time (a second
// start while one runs stops the system). done runs once per started
// operation, on FS_CLIENT, after the module is idle again. A restore starts
// with a persistent-store session that resets the codeplug-dependent
// variables and sets variable 50 to 1 (a database change in progress); the
// copies begin once that is durable.
#pragma once

#include <cstdint>

using OtapBackupDone = void (*)(bool ok);

constexpr uint32_t OTAP_BACKUP_PARTITIONS = 4;

// Deletes all backups first; false (done not called) when the four files
// still exist afterwards.
bool otap_BackupStart(OtapBackupDone done);
// false (done not called) when a backup file is missing.
bool otap_RestoreStart(OtapBackupDone done);
// All four backup files exist.
bool otap_BackupsComplete();
// Deletes "ru/u/backup" and every file in "ru/b/", blocking (FS_CLIENT or
// PERS).
void otap_BackupsDelete();

